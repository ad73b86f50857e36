// continue inside a switch is refused even when the switch is inside a loop.
main() {
  int i;
  for (i = 0; i < 2; i++) {
    switch (i) {
      case 0:
        continue;
    }
  }
}
// expect error: only allowed in loops
