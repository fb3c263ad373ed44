#include <cstdio>

int main(int, char**) {
    std::puts(
        "usage: tillowmere [--self-test | --render DIR | --web-assets DIR | --internet-test URL]");
    return 0;
}
