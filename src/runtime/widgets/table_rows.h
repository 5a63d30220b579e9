// The rows of a work area for the table browser, in the order of its
// controlling index (deleted records and filtered ones hidden).
#pragma once

#include "runtime/widgets/browser.h"

namespace rt::ui {

class TableRows : public RowSource {
 public:
  // The rows of the work area current when constructed.
  TableRows();
  void go_top() override;
  void go_bottom() override;
  long skip(long n) override;
  bool at_end() override;
  long position() override;
  void go_to(long position) override;

 private:
  void select_area();
  int area_;
};

}  // namespace rt::ui
