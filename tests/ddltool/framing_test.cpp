// The frame reader on inputs the server tests do not send: a header block that is whole but
// longer than a header may be (dropped, and the next message read), many messages in one
// piece of input, read one by one while the reader drops what it has taken, and large
// messages that arrive in reads much smaller than they are.
#include "ddltool/framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ddltool::lsp::FrameReader;

std::vector<FrameReader::Event> drain(FrameReader& reader) {
  std::vector<FrameReader::Event> events;
  while (auto event = reader.next())
    events.push_back(*event);
  return events;
}

TEST(FrameReader, WholeHeaderBlockOverTheLimitIsDroppedAndTheNextMessageRead) {
  FrameReader reader(1 << 20);
  std::string padding(FrameReader::kMaxHeader, 'x');
  reader.feed("Content-Length: 2\r\nX-Padding: " + padding + "\r\n\r\n{}" +
              ddltool::lsp::frame("[1]"));
  std::vector<FrameReader::Event> events = drain(reader);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, FrameReader::Event::Kind::fault);
  EXPECT_EQ(events[0].text, "header longer than 8192 bytes");
  EXPECT_EQ(events[1].kind, FrameReader::Event::Kind::body);
  EXPECT_EQ(events[1].text, "[1]");
  EXPECT_EQ(reader.held(), 0u);
}

// More than the reader keeps before it drops what it has taken: every body comes out whole
// and in order, and a message cut at the end of the input is finished by the next piece.
TEST(FrameReader, ManyMessagesInOnePieceComeOutWholeAndInOrder) {
  FrameReader reader(1 << 20);
  std::string input;
  std::vector<std::string> bodies;
  for (int i = 0; i < 400; ++i) {
    bodies.push_back("[" + std::to_string(i) + "," + std::string(300 + i % 7, ' ') + "]");
    input += ddltool::lsp::frame(bodies.back());
  }
  std::string last = ddltool::lsp::frame("\"the last\"");
  reader.feed(input + last.substr(0, 20));
  std::vector<FrameReader::Event> events = drain(reader);
  reader.feed(last.substr(20));
  std::vector<FrameReader::Event> after = drain(reader);
  events.insert(events.end(), after.begin(), after.end());
  bodies.push_back("\"the last\"");
  ASSERT_EQ(events.size(), bodies.size());
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    EXPECT_EQ(events[i].kind, FrameReader::Event::Kind::body) << i;
    EXPECT_EQ(events[i].text, bodies[i]) << i;
  }
  EXPECT_EQ(reader.held(), 0u);
}

// A large body comes out whole whether its header arrives in the first read (room is made
// then) or is cut between reads (room is made when the header is whole), with a small message
// after it in the same reads.
TEST(FrameReader, LargeBodiesInSmallReadsComeOutWhole) {
  std::string large;
  for (int i = 0; large.size() < 200000; ++i)
    large += std::to_string(i) + ",";
  for (std::size_t read : {std::size_t{7}, std::size_t{4096}, std::size_t{65536}}) {
    SCOPED_TRACE(read);
    FrameReader reader(1 << 20);
    const std::string input = ddltool::lsp::frame(large) + ddltool::lsp::frame("{}");
    std::vector<FrameReader::Event> events;
    for (std::size_t at = 0; at < input.size(); at += read) {
      reader.feed(std::string_view(input).substr(at, read));
      std::vector<FrameReader::Event> more = drain(reader);
      events.insert(events.end(), more.begin(), more.end());
    }
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, FrameReader::Event::Kind::body);
    EXPECT_TRUE(events[0].text == large) << events[0].text.size();
    EXPECT_EQ(events[1].text, "{}");
    EXPECT_EQ(reader.held(), 0u);
  }
}

}  // namespace
