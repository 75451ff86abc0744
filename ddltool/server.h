// The language server: JSON-RPC over the framed wire, the protocol's lifecycle (initialize,
// shutdown, exit), the open documents, and the dispatch of each request to its feature.
// It takes bytes and gives back bytes, so tests drive it in process; serve() ties it to a
// pair of descriptors.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "io/console.h"
#include "io/file_io.h"

namespace ddltool::lsp {

struct Limits {
  std::size_t max_message = std::size_t{32} << 20;   // a message body
  std::size_t max_document = std::size_t{16} << 20;  // one open document
  std::size_t max_total = std::size_t{256} << 20;    // all open documents together
};

class Server {
 public:
  explicit Server(Limits limits = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Takes bytes from the client and writes what goes back to `out`: whole framed messages,
  // passed on in pieces as they are written. Everything that has arrived is read before any of
  // it is answered, so a cancellation or a later change that arrived with a request is seen
  // before the request is worked on.
  void receive(std::string_view bytes, io::Console& out);
  // The same, returning what goes back.
  [[nodiscard]] std::string receive(std::string_view bytes);
  // The input ended: the server ends, as after an exit.
  void end_of_input();
  // After exit or the end of the input.
  bool finished() const;
  // 0 after shutdown then exit; 1 when the server ends without a shutdown.
  int exit_status() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Serves one client: reads `input_fd` through `fs` until exit or the end of the input and
// writes the replies to `out`, flushing after each batch. Returns the exit status.
[[nodiscard]] int serve(io::FileSystem& fs, int input_fd, io::Console& out, Limits limits = {});

}  // namespace ddltool::lsp
