#pragma once
// The message service lives with the platform seams (the logic below the
// application asks its questions through it too); the application keeps
// its names for it.

#include "platform/MessageService.h"

namespace velmo::app {
using platform::CMessageService;
using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;
} // namespace velmo::app
