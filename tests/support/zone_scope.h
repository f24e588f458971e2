// Pins the C runtime's time zone (TZ) for the life of the object, then puts the old one back.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace vorlan::tests {

class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            m_had = true;
            m_old = old;
        }
        Set(zone);
    }
    ~ZoneScope() {
        if (m_had)
            Set(m_old.c_str());
        else
            Set(nullptr);
    }

private:
    static void Set(const char* zone) {
#if defined(_WIN32)
        _putenv_s("TZ", zone != nullptr ? zone : "");
        _tzset();
#else
        if (zone != nullptr)
            setenv("TZ", zone, 1);
        else
            unsetenv("TZ");
        tzset();
#endif
    }
    bool m_had = false;
    std::string m_old;
};

} // namespace vorlan::tests
