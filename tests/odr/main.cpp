// The program exists to be linked, never to run.
int main() { return 0; }
