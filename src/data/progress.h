// Where long company-file operations report what they do: the log area and progress
// bar of a window in the program, the terminal in the admin tool, a string in tests.
// Text is UTF-8 with "\r\n" line breaks as the log windows show them.
#pragma once

#include <string>

namespace korvex::data {

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // Appends text to the log as it stands (no line break is added).
  virtual void log(std::string text) = 0;
  virtual void progress(int done, int total) { (void)done, (void)total; }
  // What is being worked on now (the label above a progress bar); replaces the last one.
  virtual void label(std::string text) { log(std::move(text) + "\r\n"); }
  // Asks the log to show what follows as a warning (the salvage mode of a rebuild).
  virtual void highlight(bool on) { (void)on; }
  // Whether the user asked to stop (a "Cancelar" button); long work looks at it between
  // blocks and stops leaving everything as it was.
  virtual bool cancelled() { return false; }
};

// Keeps everything logged; for tests and for callers that show the log afterwards.
class StringProgress : public ProgressSink {
 public:
  void log(std::string text) override { text_ += text; }
  void highlight(bool on) override { highlighted_ = highlighted_ || on; }
  const std::string& text() const { return text_; }
  bool highlighted() const { return highlighted_; }

 private:
  std::string text_;
  bool highlighted_ = false;
};

// Discards everything.
class NullProgress : public ProgressSink {
 public:
  void log(std::string) override {}
};

}  // namespace korvex::data
