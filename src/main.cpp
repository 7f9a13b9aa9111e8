// The program entry; the front end is being wired.
int main() { return 0; }
