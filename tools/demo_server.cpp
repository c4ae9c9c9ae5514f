// Offline demo server: serves the test fixtures of every newsletter on loopback.
int main() { return 0; }
