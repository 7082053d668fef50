#include <QApplication>
#include <QMainWindow>
#include <QCommandLineParser>
#include <cstdio>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--version") {
      std::printf("Korvex %s\n", KORVEX_VERSION);
      return 0;
    }
  }
  QApplication app(argc, argv);
  QMainWindow w;
  w.setWindowTitle("Korvex");
  w.showMaximized();
  return app.exec();
}
