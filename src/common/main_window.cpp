#include "common/main_window.h"

namespace kirto {

platform::HWND MainWindow = nullptr;

}  // namespace kirto
