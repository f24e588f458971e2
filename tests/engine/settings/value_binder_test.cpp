// The text forms of the settings file, one table per field kind: what a stored text does to a
// field that held a known value, and how each value is written back.
#include "engine/settings/value_binder.h"

#include <gtest/gtest.h>
#include <string>

namespace vorlan::engine {
namespace {

// The type of the field whose address is given selects the text form. Only the numbers 0 and 1
// change a switch; anything else must leave it as it was.
TEST(ValueBinder, ReadsSwitches) {
    struct Case {
        const char16_t* stored;
        // The text "2" is tried from both states, because one row alone could not tell a switch
        // left alone from one set to a fixed value. 4294967297 is 2^32 + 1 and would wrap to 1, so
        // that row starts from false, where wrapping would show.
        bool before, after;
        const char* why;
    } cases[] = {
        {u"1", false, true, "1 sets"},
        {u"0", true, false, "0 clears"},
        {u"  1", false, true, "leading blanks are skipped"},
        {u"1 and more", false, true, "the number is read as far as it goes"},
        {u"2", false, false, "another number leaves the switch"},
        {u"2", true, true, "another number leaves the switch"},
        {u"true", false, false, "a word is no number"},
        {u"", true, true, "an empty value leaves the switch"},
        {u"-1", true, true, "minus one wraps to a large number, not 1"},
        {u"01", false, true, "leading zeros are digits"},
        {u"4294967297", false, false, "too large for 32 bits is no number, not 1"},
    };
    for (const Case& c : cases) {
        bool field = c.before;
        // The binder works on the local through its address, so the result is read from the field
        // itself.
        ValueBinder(&field).FromText(c.stored);
        EXPECT_EQ(field, c.after) << c.why;
    }
}

// Digits are read up to the first character that does not fit, and a number outside the 32-bit
// range is refused as a whole rather than clamped. So "75x" gives 75, while 2147483648, one past
// the largest value, changes nothing.
TEST(ValueBinder, ReadsSignedNumbers) {
    struct Case {
        const char16_t* stored;
        int32_t after;
        const char* why;
    } cases[] = {
        {u"75", 75, "plain decimal"},
        {u"75x", 75, "trailing text is ignored"},
        {u"-1800", -1800, "minus sign"},
        {u"+12", 12, "plus sign"},
        {u"\t 60 fps", 60, "leading white space, trailing words"},
        {u"2147483647", 2147483647, "largest value"},
        {u"-2147483648", INT32_MIN, "smallest value"},
        {u"2147483648", 1234, "just out of range leaves the field"},
        {u"-2147483649", 1234, "just out of range leaves the field"},
        {u"99999999999999999999999", 1234, "far out of range does not wrap"},
        {u"abc", 1234, "no number leaves the field"},
        {u"", 1234, "empty leaves the field"},
        {u"-", 1234, "a sign alone is no number"},
        {u"0x10", 0, "hexadecimal is not read: the 0 is taken"},
    };
    for (const Case& c : cases) {
        // No row stores 1234, so finding it afterwards proves that the field was not written. It
        // is set anew for each row.
        int32_t field = 1234;
        ValueBinder(&field).FromText(c.stored);
        EXPECT_EQ(field, c.after) << c.why;
    }
}

// The magnitude is checked against 32 bits before the minus sign is applied. 4294967295 fits, and
// 2^32 - 4294967295 gives 1; 4294967296 does not fit, so its row keeps 77.
TEST(ValueBinder, ReadsUnsignedNumbers) {
    struct Case {
        const char16_t* stored;
        // The joystick row is 0x06000001, which shows that the top byte is kept.
        uint32_t after;
        const char* why;
    } cases[] = {
        {u"205", 205, "a scan code"},
        {u"4294967295", 4294967295u, "largest value"},
        {u"4294967296", 77, "above 32 bits leaves the field"},
        {u"-1", 4294967295u, "minus one is negated modulo 2^32"},
        {u"-4294967295", 1, "negation of the largest magnitude"},
        {u"-4294967296", 77, "magnitude above 32 bits leaves the field"},
        {u"100663297", 100663297u, "a joystick key code keeps its kind byte"},
        {u"x", 77, "no number leaves the field"},
    };
    for (const Case& c : cases) {
        uint32_t field = 77;
        ValueBinder(&field).FromText(c.stored);
        EXPECT_EQ(field, c.after) << c.why;
    }
}

// Here trailing text is ignored too, but an exponent mark counts as part of the number: "2.5E-1x"
// gives 0.25, while "1e" is refused instead of being read as 1.
TEST(ValueBinder, ReadsFloatingNumbers) {
    struct Case {
        const char16_t* stored;
        // The expected values are all exact in binary, so they can be compared without a
        // tolerance.
        double after;
        const char* why;
    } cases[] = {
        {u"1.25", 1.25, "fraction"},
        {u"2", 2.0, "whole number"},
        {u"-0.5", -0.5, "minus sign"},
        {u".5", 0.5, "no integer part"},
        {u"3.", 3.0, "no fraction digits"},
        {u"1e1", 10.0, "exponent"},
        {u"2.5E-1x", 0.25, "exponent with sign, trailing text"},
        {u"1e", 9.0, "an exponent mark without digits spoils the number"},
        {u"1e999", 9.0, "too large for a double leaves the field"},
        {u"nan", 9.0, "no number"},
        {u"inf", 9.0, "no number"},
        {u"1,5", 1.0, "a comma ends the number whatever the locale"},
    };
    for (const Case& c : cases) {
        // No row expects 9.0 from a number it reads, so 9.0 means the field was left alone.
        double field = 9.0;
        ValueBinder(&field).FromText(c.stored);
        EXPECT_EQ(field, c.after) << c.why;
    }
}

TEST(ValueBinder, WritesNumbers) {
    struct Case {
        std::u16string text;
        const char16_t* expected;
        const char* why;
    };
    // Each value needs a named variable, because the binder takes an address.
    bool on = true, off = false;
    int32_t negative = -1800, smallest = INT32_MIN;
    uint32_t largest = 4294967295u;
    // Six significant digits can lose precision: 1234567 is written as 1.23457e+06, which stands
    // for 1234570. The value 0.0001 is the smallest power of ten that this form, like printf's %g,
    // still writes without an exponent.
    double one = 1.0, quarter = 1.25, third = 1.0 / 3.0, big = 1234567.0, tiny = 0.0001;
    const Case cases[] = {
        {ValueBinder(&on).ToText(), u"1", "switches are 1 or 0"},
        {ValueBinder(&off).ToText(), u"0", "switches are 1 or 0"},
        {ValueBinder(&negative).ToText(), u"-1800", "minus sign"},
        {ValueBinder(&smallest).ToText(), u"-2147483648", "smallest value"},
        {ValueBinder(&largest).ToText(), u"4294967295", "key codes are unsigned"},
        {ValueBinder(&one).ToText(), u"1", "the default gamma is written as 1"},
        {ValueBinder(&quarter).ToText(), u"1.25", "no trailing zeros"},
        {ValueBinder(&third).ToText(), u"0.333333", "six significant digits"},
        {ValueBinder(&big).ToText(), u"1.23457e+06", "exponent form past six digits"},
        {ValueBinder(&tiny).ToText(), u"0.0001", "small numbers stay in fixed form"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, c.expected) << c.why;
}

// Unlike the number kinds, a text has no invalid form: an empty value is stored as empty, and
// blanks are kept on both sides.
TEST(ValueBinder, TextsAreCutTo1023Characters) {
    struct Case {
        // A full string rather than a pointer, since one row holds a null character inside. Its
        // length of 5 is given explicitly; without it the string would already end at "ab" before
        // reaching the binder.
        std::u16string stored;
        std::u16string after;
        const char* why;
    } cases[] = {
        {u"C:\\Games\\", u"C:\\Games\\", "a path is copied"},
        {u"", u"", "an empty value empties the field"},
        {u"  .\\save\\ ", u"  .\\save\\ ", "blanks belong to a text"},
        {std::u16string(1023, u'a'), std::u16string(1023, u'a'), "the longest text fits"},
        {std::u16string(1500, u'b'), std::u16string(1023, u'b'), "a longer text is cut"},
        {std::u16string(u"ab\0cd", 5), u"ab", "a text ends at its terminator"},
    };
    for (const Case& c : cases) {
        // The old text is longer than some new ones, so a missing terminator would show: "ab"
        // written over "old" would read back as "abd".
        SettingsText field = u"old";
        ValueBinder(&field).FromText(c.stored);
        EXPECT_EQ(std::u16string(field), c.after) << c.why;
        // Writing back gives the stored text unchanged, so a text that was cut once stays the same
        // on later saves.
        EXPECT_EQ(ValueBinder(&field).ToText(), c.after) << c.why;
    }
}

} // namespace
} // namespace vorlan::engine
