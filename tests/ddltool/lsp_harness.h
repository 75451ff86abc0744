// Driving the language server in process: messages in, the messages it sends back out,
// compared with what a transcript expects.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ddltool/framing.h"
#include "ddltool/server.h"

namespace lsp_test {

using Json = nlohmann::json;

inline std::string framed(const Json& message) {
  return ddltool::lsp::frame(message.dump());
}

inline Json request(Json id, const std::string& method, Json params = Json::object()) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

inline Json notification(const std::string& method, Json params = Json::object()) {
  return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

// Splits the server's output into its messages; a frame that is not exactly one JSON
// message fails the test.
inline std::vector<Json> messages_of(const std::string& output) {
  std::vector<Json> messages;
  ddltool::lsp::FrameReader reader(output.size() + 1);
  reader.feed(output);
  while (auto event = reader.next()) {
    EXPECT_EQ(event->kind, ddltool::lsp::FrameReader::Event::Kind::body) << event->text;
    Json message = Json::parse(event->text, nullptr, false);
    EXPECT_FALSE(message.is_discarded()) << event->text;
    EXPECT_EQ(message.value("jsonrpc", ""), "2.0") << event->text;
    messages.push_back(std::move(message));
  }
  EXPECT_EQ(reader.held(), 0u) << "a partial frame at the end of the output";
  return messages;
}

// `expected` holds in `actual`: every member of an expected object is in the actual one with
// a matching value; arrays match element by element and in length; other values are equal.
inline bool matches(const Json& actual, const Json& expected) {
  if (expected.is_object()) {
    if (!actual.is_object()) return false;
    for (auto it = expected.begin(); it != expected.end(); ++it) {
      auto found = actual.find(it.key());
      if (found == actual.end() || !matches(*found, it.value())) return false;
    }
    return true;
  }
  if (expected.is_array()) {
    if (!actual.is_array() || actual.size() != expected.size()) return false;
    for (std::size_t i = 0; i < expected.size(); ++i)
      if (!matches(actual[i], expected[i])) return false;
    return true;
  }
  return actual == expected;
}

// A client that has initialized the server (offering the encodings given).
struct Client {
  ddltool::lsp::Server server;
  Json capabilities;

  explicit Client(Json encodings = Json::array({"utf-16"}), ddltool::lsp::Limits limits = {},
                  Json text_document = nullptr)
      : server(limits) {
    Json params = {{"capabilities", {{"general", {{"positionEncodings", encodings}}}}}};
    if (!text_document.is_null()) params["capabilities"]["textDocument"] = text_document;
    std::vector<Json> replies =
        send(std::vector<Json>{request(0, "initialize", params), notification("initialized")});
    EXPECT_EQ(replies.size(), 1u);
    if (!replies.empty()) capabilities = replies[0]["result"]["capabilities"];
  }
  std::vector<Json> send(const std::vector<Json>& batch) {
    std::string bytes;
    for (const Json& message : batch)
      bytes += framed(message);
    return messages_of(server.receive(bytes));
  }
  std::vector<Json> send(const Json& message) { return send(std::vector<Json>{message}); }
  std::vector<Json> open(const std::string& uri, const std::string& text, int version = 1) {
    return send(notification(
        "textDocument/didOpen",
        {{"textDocument",
          {{"uri", uri}, {"languageId", "ddl"}, {"version", version}, {"text", text}}}}));
  }
};

}  // namespace lsp_test
