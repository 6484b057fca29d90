/*
 * Tests how a download that came back as an HTML page is told apart from the wanted file. The text
 * checks look at the first 1,000 characters, a saved file is read before falling back to the
 * content in memory, and the resulting message is checked.
 */
#include "net/ServerErrorPage.h"

#include <gtest/gtest.h>

#include <fstream>

#include "TestTempDir.h"

namespace {

TEST(ServerErrorPage, RecognisesErrorTitlesAndHtmlHeads) {
  const std::string filler(1000, 'x');
  const struct {
    std::string text;
    bool page;
  } cases[] = {
      {"<html><head><title>Welcome</title></head>", true},  // any HTML head counts
      {"<HTML>\n<HEAD>\n<TITLE>Not here</TITLE>", true},
      {"<title>Error 404</title> and no html tag", true},
      {"<TITLE>404</TITLE>", true},
      {"404 <title>Oops</title>", false},                     // 404 before the title
      {"<title>Oops</title> 404", false},                     // 404 after it
      {"<head><html><title>x</title>", false},                // head before html
      {"<html><head><title>x", false},                        // no closing title
      {"<html><head>" + filler + "<title>404</title>", false},  // beyond the first 1,000 characters
      {filler + "404", false},
      {"MZ\x90\x00 a program", false},
      {"", false},
  };
  // By the cases, a complete title within the first 1,000 characters makes a page when 404 lies
  // inside it, or when <html> and then <head> come before it, in any letter case.
  for (const auto& c : cases) EXPECT_EQ(IsServerErrorPageText(c.text), c.page) << c.text.substr(0, 60);
}

TEST(ServerErrorPage, ReadsTheFileWhenItExistsElseTheContent) {
  TestTempDir dir("errorpage");
  const std::string page = (dir.Path() / "page.html").string();
  std::ofstream(page) << "<html><head><title>Sign in</title></head><body>" << std::string(5000, 'y');
  const std::string program = (dir.Path() / "setup.exe").string();
  std::ofstream(program) << "MZ and not a page";
  EXPECT_TRUE(IsServerErrorPage(page, ""));
  EXPECT_FALSE(IsServerErrorPage(program, "<title>404</title>"));  // the file wins over the content
  // A missing file falls back to the content.
  EXPECT_TRUE(IsServerErrorPage((dir.Path() / "missing").string(), "<title>404</title>"));
  EXPECT_FALSE(IsServerErrorPage("", "plain text"));
}

TEST(ServerErrorPage, CheckGivesTheNotFoundMessageOrTheDefault) {
  std::string error = "stale";
  // The error is replaced, not added to. An error page gives the 404 message naming the URL, and
  // any other content gives the default message, even an empty one.
  CheckServerErrorPage("", "<title>Error 404</title>", "http://h/Setup.exe", "Bad Secret Token!", error);
  EXPECT_EQ(error,
            "<B>404 File Not Found...</B><P><P>URL:  http://h/Setup.exe.<P><P>Please make sure the file is "
            "available and access is allowed to this file.");
  CheckServerErrorPage("", "MZ", "http://h/Setup.exe", "Bad Secret Token!", error);
  EXPECT_EQ(error, "Bad Secret Token!");
  CheckServerErrorPage("", "", "u", "", error);
  EXPECT_EQ(error, "");
}

}  // namespace
