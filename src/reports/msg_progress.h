// MSGPROGRESS: the modal progress window of long print runs ("Imprimir listado"). Once
// on screen it runs the block, which advances the bar and stops when the user closed
// the window with "Cancelar"; then it closes itself.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

namespace korvex::reports {

class TMsgProgress : public QDialog {
  Q_OBJECT
 public:
  TMsgProgress(const std::string& title, const std::string& text, QWidget* parent = nullptr);

  void SetMaximum(int n);
  // Moves the bar and lets the interface answer pending events (the "Cancelar" click).
  void SetValue(int n);
  void Step() { SetValue(value_ + 1); }
  // The user closed the window: the block should stop.
  bool Cancelled() const { return cancelled_; }
  void Cancel();

  QLabel* oLabel = nullptr;
  QProgressBar* oBar = nullptr;
  QPushButton* oCancelar = nullptr;

 protected:
  void reject() override { Cancel(); }

 private:
  bool cancelled_ = false;
  int value_ = 0;
};

// Shows the window and runs the block inside it. An exception thrown by the block ends
// the block (the window closes) and is passed on to the caller. Returns false when the
// run was cancelled.
bool MSGPROGRESS(const std::function<void(TMsgProgress&)>& block, const std::string& title = "Imprimir listado",
                 const std::string& text = "Se está imprimiendo el listado. Por favor, espere...");

}  // namespace korvex::reports
