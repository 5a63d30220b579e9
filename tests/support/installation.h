// A test installation: a `test`-scale (or hand-made) VUR folder in a
// temporary drive root, made the current folder, with the run-wide
// variables set as the start of a run sets them.
#pragma once

#include <string>

#include "install/generate.h"
#include "install/model.h"
#include "support/tempdir.h"

namespace scn {

class TestInstallation {
 public:
  explicit TestInstallation(const install::Installation& inst = install::generate(install::Scale::kTest));
  ~TestInstallation();

  // The competence, management condition and month suffixes of the run,
  // the month tables and scratch tables created empty, a user logged
  // in (level 1 unless given).
  void start_run(int level = 1);
  // Write a table of the model again (after a test changed its rows).
  void rewrite(install::TableId id);

  install::Installation model;
  TempDir dir{"VUR"};
};

}  // namespace scn
