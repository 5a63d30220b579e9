#include "base/error_watch.h"

namespace zmab {

ErrorWatch::ErrorWatch() : previous_(rt::error_handler()) {
  rt::set_error_handler([this](const rt::ErrorRecord& e) {
    raised_ = true;
    rt::ErrorAnswer a;
    if (previous_) {
      a = previous_(e);
    } else if (!e.can_default) {
      // No handler: as the platform treats an error nobody answers.
      throw rt::UnhandledError{e};
    }
    if (a.action != rt::ErrorAction::Retry && !first_) first_ = e;
    return a;
  });
}

ErrorWatch::~ErrorWatch() { rt::set_error_handler(previous_); }

}  // namespace zmab
