#include <cstdio>

// The game's entry point. Until the application frame exists it only says
// which build this is.
int main() {
    std::printf("Pibwren 7379\n");
    return 0;
}
