#pragma once
// The log writer: everything a program needs to log through TNxLogger.
#include "logging/appender.h"
#include "logging/file_appender.h"
#include "logging/formater.h"
#include "logging/formater_default.h"
#include "logging/log_helpers.h"
#include "logging/logger.h"
#include "logging/logger_collection.h"
#include "logging/logger_message.h"
#include "logging/message_filter.h"
