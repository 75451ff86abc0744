// The site's files and pages, written to memory from schemas built by hand: which files
// exist at every size, the list parts at the limits, the links between pages, escaping, and
// the diagram's rows.
#include "docsite/site.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "docsite/folder.h"
#include "io/interrupt.h"
#include "tests/support/child.h"
#include "tests/support/temp_dir.h"

namespace {

struct MemorySink : docsite::SiteSink {
  std::map<std::string, std::string> files;
  std::vector<std::string> folders;
  io::Status add_folder(std::string_view path) override {
    folders.emplace_back(path);
    return {};
  }
  io::Status add_file(std::string_view path, std::string_view bytes) override {
    EXPECT_TRUE(files.emplace(path, bytes).second) << "written twice: " << path;
    return {};
  }
};

std::map<std::string, std::string> site_of(const docsite::Schema& schema) {
  MemorySink sink;
  EXPECT_EQ(docsite::write_site(schema, sink).error(), 0);
  return sink.files;
}

// Records "r00000" ... with one field each, every record after the first owned by record 0.
docsite::Schema star(std::size_t records) {
  docsite::Schema schema;
  schema.prefix = "big";
  for (std::size_t i = 0; i < records; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "r%05zu", i);
    schema.records.push_back({name, 4, "", {{"id", "long", 1, 0, 4, true, ""}}});
    if (i > 0) schema.connections.push_back({0, static_cast<std::uint32_t>(i), 0});
  }
  return schema;
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

TEST(Site, FilesAtEverySizeAndTheListInParts) {
  struct Case {
    std::size_t records;
    std::size_t list_parts, connection_parts;
  } cases[] = {{0, 1, 1},    {1, 1, 1},    {500, 1, 1}, {501, 2, 1},
               {1001, 3, 1}, {1002, 3, 2}, {2500, 5, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    auto files = site_of(star(c.records));
    // The star is one connected group: a drawing of the overview per 24 records.
    const std::size_t drawings = std::max<std::size_t>(1, (c.records + 23) / 24);
    EXPECT_EQ(files.size(), 4 + c.list_parts + c.connection_parts + drawings + c.records);
    EXPECT_EQ(files.count("overview-" + std::to_string(drawings + 1) + ".html"), 0u);
    if (drawings > 1) {
      EXPECT_EQ(files.count("overview-" + std::to_string(drawings) + ".html"), 1u);
    }
    for (const char* name : {"index.html", "connections.html", "source.html", "style.css",
                             "search.js", "search-index.js"})
      EXPECT_EQ(files.count(name), 1u) << name;
    for (std::size_t part = 2; part <= c.list_parts; ++part)
      EXPECT_EQ(files.count("list-" + std::to_string(part) + ".html"), 1u);
    for (std::size_t part = 2; part <= c.connection_parts; ++part)
      EXPECT_EQ(files.count("connections-" + std::to_string(part) + ".html"), 1u);
    if (c.records > 0) {
      const std::uint32_t last_record = static_cast<std::uint32_t>(c.records - 1);
      EXPECT_EQ(files.count("records/" + std::to_string(docsite::record_folder(last_record)) + "/" +
                            std::to_string(last_record) + ".html"),
                1u);
      // Each part lists its own rows and links to every other part.
      const std::string& last = files.at(
          c.list_parts == 1 ? "index.html" : "list-" + std::to_string(c.list_parts) + ".html");
      std::size_t rows = c.records - (c.list_parts - 1) * docsite::kRecordsPerPart;
      EXPECT_EQ(count(last, "<tr><td class=\"n\">"), rows);
      if (c.list_parts > 1) {
        EXPECT_EQ(count(last, "<li><a href=\"list-"), c.list_parts - 2);
        EXPECT_EQ(count(last, "<li><a href=\"index.html\">"), 1u);
        EXPECT_EQ(count(last, "aria-current=\"page\""), 1u);
      }
    }
  }
}

// What an earlier site holds, by name: every file and folder a site writes at any size, and
// nothing else (a user's CNAME, a source, a page in the wrong folder, a part that is never
// written: "list-1.html", leading zeros).
TEST(Site, TheNamesASiteHas) {
  for (std::size_t records : {0, 1, 1001, 2500}) {
    MemorySink sink;
    ASSERT_EQ(docsite::write_site(star(records), sink).error(), 0);
    for (const auto& [path, bytes] : sink.files)
      EXPECT_EQ(docsite::site_entry(path), docsite::SiteEntry::file) << path;
    for (const std::string& path : sink.folders)
      EXPECT_EQ(docsite::site_entry(path), docsite::SiteEntry::folder) << path;
  }
  using docsite::SiteEntry;
  struct Case {
    const char* path;
    SiteEntry entry;
  } cases[] = {
      {"records/65/65534.html", SiteEntry::file},
      {"connections-66.html", SiteEntry::file},
      {"list-131.html", SiteEntry::file},
      {"records/65", SiteEntry::folder},
      {"CNAME", SiteEntry::none},
      {".nojekyll", SiteEntry::none},
      {"shop.ddl", SiteEntry::none},
      {"images", SiteEntry::none},
      {"index.htm", SiteEntry::none},
      {"list-1.html", SiteEntry::none},
      {"list-02.html", SiteEntry::none},
      {"list-.html", SiteEntry::none},
      {"list-2.html.orig", SiteEntry::none},
      {"connections-x.html", SiteEntry::none},
      {"records/1/999.html", SiteEntry::none},
      {"records/0/1000.html", SiteEntry::none},
      {"records/0/01.html", SiteEntry::none},
      {"records/0/1.htm", SiteEntry::none},
      {"records/0/notes.txt", SiteEntry::none},
      {"records/0/1.html/x", SiteEntry::none},
      {"records/00", SiteEntry::none},
      {"records/-1", SiteEntry::none},
      {"records/", SiteEntry::none},
      {"records/index.html", SiteEntry::none},
      {"style.css/x", SiteEntry::none},
      {"recordsx", SiteEntry::none},
      {"", SiteEntry::none},
  };
  for (const Case& c : cases)
    EXPECT_EQ(docsite::site_entry(c.path), c.entry) << c.path;
}

// The source page: every line with its anchor, in parts of kSourceLinesPerPart lines, each
// line as text; a record and its fields link to the part that holds their lines.
TEST(Site, SourcePageInPartsWithLineAnchors) {
  const std::size_t per_part = docsite::kSourceLinesPerPart;
  struct Case {
    std::string source;
    std::size_t lines, parts;
  } cases[] = {{"", 1, 1},
               {"one\n", 1, 1},
               {"one\r\ntwo", 2, 1},
               {std::string(per_part, '\n'), per_part, 1},
               {std::string(per_part + 1, '\n') + "last", per_part + 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    docsite::Schema schema = star(1);
    schema.source = c.source;
    auto files = site_of(schema);
    std::string all;
    for (std::size_t part = 1; part <= c.parts; ++part) {
      std::string name = part == 1 ? "source.html" : "source-" + std::to_string(part) + ".html";
      ASSERT_EQ(files.count(name), 1u) << name;
      all += files.at(name);
    }
    EXPECT_EQ(files.count("source-" + std::to_string(c.parts + 1) + ".html"), 0u);
    EXPECT_EQ(count(all, "<span id=\"L"), c.lines);
    EXPECT_NE(all.find("<span id=\"L" + std::to_string(c.lines) + "\">"), std::string::npos);
    EXPECT_EQ(all.find('\r'), std::string::npos);
  }
  docsite::Schema schema = star(1);
  schema.source = std::string(per_part + 4, '\n') + "<b>caf\xE9</b>\n";
  schema.records[0].first_line = 3;
  schema.records[0].last_line = per_part + 5;
  schema.records[0].fields[0].line = per_part + 5;
  auto files = site_of(schema);
  const std::string& second = files.at("source-2.html");
  EXPECT_NE(second.find("<span id=\"L2005\"><a class=\"ln\" href=\"#L2005\">2005</a>"
                        "&lt;b&gt;caf\xEF\xBF\xBD&lt;/b&gt;\n</span>"),
            std::string::npos)
      << second;
  const std::string& page = files.at("records/0/0.html");
  EXPECT_NE(page.find("<a href=\"../../source.html#L3\">lines 3\xE2\x80\x93"
                      "2005 of the source</a>"),
            std::string::npos);
  EXPECT_NE(page.find("<a href=\"../../source-2.html#L2005\" title=\"Line 2005 of the source\">"
                      "<code>id</code></a>"),
            std::string::npos);
}

TEST(Site, ConnectionLinksFindTheirPart) {
  auto files = site_of(star(2500));
  // Connection 1234 (member r01235) lies in the second part of the connection list.
  const std::string& member = files.at("records/1/1235.html");
  EXPECT_NE(member.find("href=\"../../connections-2.html#c1234\">connection 1234</a>"),
            std::string::npos);
  // Its owner's page lies in another folder of record pages.
  EXPECT_NE(member.find("<li><a href=\"../0/0.html\">r00000</a> through"), std::string::npos);
  EXPECT_NE(files.at("connections-2.html").find("<tr id=\"c1234\">"), std::string::npos);
  // The owner of 2,499 members names three of them in the list and counts the rest.
  EXPECT_NE(files.at("index.html").find("<a href=\"records/0/0.html#members\">+2496 more</a>"),
            std::string::npos);
}

TEST(Site, EveryNameAndCommentIsText) {
  docsite::Schema schema;
  schema.prefix = "x<&";
  const std::string evil = "</script><img src=x onerror=alert(1)>";
  schema.records.push_back(
      {"a<b>&\"'", 2, evil + "\nsecond line", {{"f<i>", "int", 1, 0, 2, false, evil}}});
  schema.records.push_back({"b", 0, "", {}});
  schema.connections.push_back({1, 0, 0});
  auto files = site_of(schema);
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    EXPECT_EQ(bytes.find("<img"), std::string::npos);
    EXPECT_EQ(bytes.find("<b>&"), std::string::npos);
    EXPECT_EQ(bytes.find("f<i>"), std::string::npos);
  }
  EXPECT_NE(files.at("records/0/0.html").find("&lt;/script&gt;&lt;img src=x onerror=alert(1)&gt;"),
            std::string::npos);
  EXPECT_NE(files.at("records/0/0.html")
                .find("<h1><span class=\"kind\">Record</span> "
                      "a&lt;b&gt;&amp;&quot;&#39;</h1>"),
            std::string::npos);
  const std::string& index = files.at("search-index.js");
  EXPECT_EQ(index.find("</script>"), std::string::npos);
  EXPECT_NE(index.find("\"recordTexts\": \"\\u003c/script\\u003e\\u003cimg src=x "
                       "onerror=alert(1)\\u003e\\nsecond line\\u001e\","),
            std::string::npos);
  // The list shows the first line only.
  EXPECT_NE(files.at("index.html")
                .find("<td>&lt;/script&gt;&lt;img src=x onerror=alert(1)&gt;"
                      "</td></tr>"),
            std::string::npos);
}

TEST(Site, DiagramRowsAndTheBoxForTheRest) {
  struct Case {
    std::uint32_t record;
    std::size_t owner_boxes, member_boxes;
    bool more_members;
  } cases[] = {
      {0, 0, 6, true},   // the hub of 2,499 members: five boxes and "+2494 more members"
      {7, 1, 0, false},  // a member: its one owner above
  };
  auto files = site_of(star(2500));
  for (const Case& c : cases) {
    const std::string& page = files.at("records/0/" + std::to_string(c.record) + ".html");
    EXPECT_EQ(count(page, "<rect class=\"owner\""), c.owner_boxes);
    EXPECT_EQ(count(page, "<rect class=\"member\"") + count(page, "<rect class=\"more\""),
              c.member_boxes);
    EXPECT_EQ(count(page, "<rect class=\"self\""), 1u);
    EXPECT_EQ(page.find("+2494 more members") != std::string::npos, c.more_members);
    EXPECT_EQ(count(page, "<line class=\"edge"), c.owner_boxes + c.member_boxes);
  }
  EXPECT_NE(files.at("records/0/7.html")
                .find("<a href=\"../0/0.html\"><title>Owner r00000 through "
                      "connection 6, keyed on id</title>"),
            std::string::npos);
}

// A sink that several writers may call at once; it fails the page `fail_path` when set.
struct SharedSink : docsite::SiteSink {
  std::mutex lock;
  std::map<std::string, std::string> files;
  std::string fail_path;
  io::Status add_folder(std::string_view) override { return {}; }
  io::Status add_file(std::string_view path, std::string_view bytes) override {
    std::lock_guard<std::mutex> held(lock);
    if (path == fail_path) return {ENOSPC, "write", std::string(path)};
    files.emplace(path, bytes);
    return {};
  }
};

// Several writers make the same files as one, in memory and in a real folder (where a second
// run, removing the older site's folders at once, leaves the new site alone); a failure of any
// page is the run's failure.
TEST(Site, SeveralWritersMakeTheSameSite) {
  // Also where the folders are fewer than the writers, who then share them: two folders
  // among seven writers, the second holding one page.
  const docsite::Schema few = star(docsite::kRecordsPerFolder + 1);
  SharedSink shared_few;
  ASSERT_EQ(docsite::write_site(few, shared_few, 7).error(), 0);
  EXPECT_TRUE(shared_few.files == site_of(few));

  const docsite::Schema schema = star(3 * docsite::kRecordsPerFolder + 7);
  const auto one_writer = site_of(schema);
  SharedSink shared;
  ASSERT_EQ(docsite::write_site(schema, shared, 4).error(), 0);
  EXPECT_TRUE(shared.files == one_writer);

  testing_support::TempDir dir;
  for (int run = 0; run < 2; ++run) {
    docsite::SiteFolder folder(io::real_file_system(), dir.file("site"), 4);
    ASSERT_EQ(folder.open().error(), 0);
    ASSERT_EQ(docsite::write_site(schema, folder, 4).error(), 0);
    ASSERT_EQ(folder.commit().error(), 0);
    EXPECT_TRUE(testing_support::files_below(dir.file("site")) == one_writer);
    EXPECT_EQ(dir.listing(), "site\n");
  }

  for (const char* page : {"records/0/999.html", "records/3/3006.html"}) {
    SharedSink failing;
    failing.fail_path = page;
    EXPECT_EQ(docsite::write_site(schema, failing, 4).error(), ENOSPC) << page;
    EXPECT_EQ(failing.files.count(page), 0u);
  }
}

// Interrupts a run at its `at`-th page made in a folder, whichever writer makes it.
struct InterruptingFileSystem : io::FileSystem {
  std::atomic<int> pages{0};
  int at = 0;
  int openat(int dirfd, const char* name, int flags, mode_t mode) override {
    if ((flags & O_CREAT) && ++pages == at) ::raise(SIGINT);
    return io::FileSystem::openat(dirfd, name, flags, mode);
  }
};

// An interrupt while four writers make pages: the handler stops them and removes the
// temporary folder, so that the older site is all that is left.
TEST(Site, AnInterruptAmongSeveralWritersLeavesTheOlderSite) {
  const docsite::Schema schema = star(4 * docsite::kRecordsPerFolder);
  for (int at : {10, 1500, 3900}) {
    SCOPED_TRACE(at);
    testing_support::TempDir dir;
    {
      docsite::SiteFolder folder(io::real_file_system(), dir.file("site"));
      ASSERT_EQ(folder.open().error(), 0);
      ASSERT_EQ(folder.add_file("index.html", "<meta name=\"generator\" content=\"DDLTOOL doc\">")
                    .error(),
                0);
      ASSERT_EQ(folder.commit().error(), 0);
    }
    pid_t child = testing_support::fork_without_core_dump();
    if (child == 0) {
      io::InterruptCleanup cleanup;
      InterruptingFileSystem fs;
      fs.at = at;
      docsite::SiteFolder folder(fs, dir.file("site"), 4);
      if (folder.open()) ::_exit(2);
      (void)docsite::write_site(schema, folder, 4);
      ::_exit(3);  // the interrupt should have ended the run
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_EQ(dir.listing(), "site\n");
    EXPECT_EQ(testing_support::files_below(dir.file("site")).size(), 1u);
  }
}

}  // namespace
