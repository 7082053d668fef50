// Shared helpers of the reports tests: a QApplication for fonts and painters, a private
// folder per test, and readers of the PDFs the printer writes (poppler's tools).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <string>
#include <vector>

#include "core/scripted_ui.h"
#include "core/scripted_ui_gtest.h"
#include "core/ui.h"

namespace korvex::reports::testing {

inline void ensureApp() {
  if (QApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "reports_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

// Output of a command (stdout), or "" when it could not run.
inline std::string run(const std::string& command) {
  std::string out;
  FILE* f = popen(command.c_str(), "r");
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  pclose(f);
  return out;
}

inline std::string quoted(const std::string& path) { return "'" + path + "'"; }

inline std::string pdfText(const std::string& pdf) { return run("pdftotext -layout " + quoted(pdf) + " -"); }

inline int pdfPages(const std::string& pdf) {
  const std::string info = run("pdfinfo " + quoted(pdf));
  const auto at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// A word of the PDF with its box in points (1/72 inch) from the page's top-left corner.
struct Word {
  int page;
  double xMin, yMin, xMax, yMax;
  std::string text;
};

inline std::vector<Word> pdfWords(const std::string& pdf) {
  const std::string html = run("pdftotext -bbox " + quoted(pdf) + " -");
  std::vector<Word> words;
  int page = 0;
  size_t at = 0;
  while (true) {
    const size_t p = html.find("<page", at), w = html.find("<word", at);
    if (w == std::string::npos) break;
    if (p != std::string::npos && p < w) {
      ++page;
      at = p + 5;
      continue;
    }
    Word word{page, 0, 0, 0, 0, {}};
    const size_t end = html.find("</word>", w);
    const std::string tag = html.substr(w, end - w);
    auto attr = [&](const char* name) {
      const size_t a = tag.find(std::string(name) + "=\"");
      return std::stod(tag.substr(a + std::string(name).size() + 2));
    };
    word.xMin = attr("xMin");
    word.yMin = attr("yMin");
    word.xMax = attr("xMax");
    word.yMax = attr("yMax");
    word.text = tag.substr(tag.find('>') + 1);
    words.push_back(word);
    at = end;
  }
  return words;
}

inline const Word* findWord(const std::vector<Word>& words, const std::string& text) {
  for (const auto& w : words)
    if (w.text == text) return &w;
  return nullptr;
}

// Layout units (1/1200 inch) in points.
constexpr double pt(int units) { return units * 72.0 / 1200.0; }

class ReportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureApp();
    ASSERT_TRUE(dir_.isValid());
    setUi(&ui_);
  }
  void TearDown() override {
    ui_.verify();
    setUi(nullptr);
  }
  std::string path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }

  QTemporaryDir dir_;
  ScriptedUi ui_;
};

}  // namespace korvex::reports::testing
