// zmab: started in the installation folder.
#include <cstdio>

int main() {
  std::puts("zmab: under construction");
  return 0;
}
