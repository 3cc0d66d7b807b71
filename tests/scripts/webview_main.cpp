/*
 * Runs the GoogleTest suite once GTK has started; merely listing the tests skips GTK and needs no
 * display.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!GTEST_FLAG_GET(list_tests)) {
    if (!gtk_init_check(&argc, &argv)) {
      std::fprintf(stderr, "no display: run these tests through tests/support/with_display.sh\n");
      return 1;
    }
  }
  return RUN_ALL_TESTS();
}
