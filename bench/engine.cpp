// The engine every subject starts: it exits at once, so only the start itself is timed.
int main() { return 0; }
