#include <cstdio>

int main(int argc, char** argv) {
    (void)argv;
    if (argc > 1) {
        std::fputs("kestrix: the command line is not built yet\n", stderr);
        return 2;
    }
    std::fputs("error while running Kestrix Guard\nthe window is not built yet\n", stderr);
    return 1;
}
