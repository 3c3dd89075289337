/*
 * Checks IPv4 literals by hand and picks the vehicle's starting address. defaultAddress uses the
 * environment value only when isDottedIpv4 accepts it, and falls back otherwise.
 */
#include "installation/default_address.h"

#include <QDebug>
#include <QString>

#include <cstdlib>

namespace vehicle_address {

bool isDottedIpv4(std::string_view text)
{
    int octets = 0;
    std::size_t pos = 0;
    while (true) {
        std::size_t digits = 0;
        int value = 0;
        // The four-digit cap keeps value below 10000 and still lets a fourth digit through to the
        // length check, so "1234" gives digits 4 and is refused.
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 4) {
            value = value * 10 + (text[pos] - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255) return false;
        if (digits > 1 && text[pos - digits] == '0') return false;
        if (++octets == 4) return pos == text.size();
        if (pos >= text.size() || text[pos] != '.') return false;
        ++pos;
    }
}

std::string defaultAddress()
{
    const char* const value = std::getenv(kEnvironment);
    if (!value) return kFallback;
    if (isDottedIpv4(value)) return value;
    qDebug() << kEnvironment << "is not a dotted IPv4 address, ignored:" << QString::fromLocal8Bit(value);
    return kFallback;
}

} // namespace vehicle_address
