#include "ui/line_editor.h"
