// The program that the tests' precompiled header is built with; it runs nothing.
int main() { return 0; }
