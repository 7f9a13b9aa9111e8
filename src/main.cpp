// The program's entry point; the start-up sequence lives in app/.
int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  return 0;
}
