// The yardstick of the start-up: a C++ program that does nothing, built with the program's compiler and flags.
int main() { return 0; }
