#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--version") {
    std::printf("korvex-admin %s\n", KORVEX_VERSION);
    return 0;
  }
  std::fprintf(stderr, "uso: korvex-admin [--dir DIR] ORDEN ...\n");
  return 2;
}
