/*
 * Checks SystemErrorText: zero gives a success sentence, ENOENT and EACCES give their usual texts,
 * and unknown or negative codes give an empty result.
 */
#include "platform/SystemError.h"

#include <gtest/gtest.h>

#include <cerrno>

using velmo::platform::SystemErrorText;

TEST(SystemError, KnownUnknownAndZero)
{
    EXPECT_EQ(SystemErrorText(0), QStringLiteral("The operation completed successfully."));
    EXPECT_EQ(SystemErrorText(ENOENT), QStringLiteral("No such file or directory"));
    EXPECT_EQ(SystemErrorText(EACCES), QStringLiteral("Permission denied"));
    EXPECT_TRUE(SystemErrorText(99999).isEmpty());
    EXPECT_TRUE(SystemErrorText(-3).isEmpty());
}
