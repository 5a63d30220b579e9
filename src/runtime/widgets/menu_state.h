// Where light-bar menus write their prompts' hints, as the platform keeps
// it (runtime/platform.h; set_message_row() sets it).
#pragma once

namespace rt::ui {

struct MessageLine {
  int row = -1;  // -1: nowhere
  bool centred = false;
};

}  // namespace rt::ui
