// Work a routine keeps for the rest of the run so as not to do it again.
//
// The run owns it (Run::kept, base/run_state.h) and drops it with
// reset_run(). The routine that keeps it makes its own kind on first use,
// in whatever layer that kind lives: base knows only that there is
// something to drop.
#pragma once

#include <memory>
#include <type_traits>

namespace zmab {

class KeptWork {
 public:
  virtual ~KeptWork() = default;
};

// The run's place for one kind of kept work: empty until asked for.
class KeptSlot {
 public:
  // The work kept here, made on first use; a slot holds one kind only.
  template <class Kind>
  Kind& get() {
    static_assert(std::is_base_of_v<KeptWork, Kind>);
    if (!work_) work_ = std::make_unique<Kind>();
    return dynamic_cast<Kind&>(*work_);
  }
  bool empty() const { return !work_; }

 private:
  std::unique_ptr<KeptWork> work_;
};

// What the run keeps to save work.
struct KeptByRun {
  // The host programme of the competence as the municipal scratch
  // programme sums it.
  KeptSlot host_programme;
};

}  // namespace zmab
