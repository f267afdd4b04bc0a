#include "ui/screen_conventions.h"
