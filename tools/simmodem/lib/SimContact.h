#pragma once
// One phonebook entry of the simulated modem (AT+CPBR).

#include <QString>

namespace velmo::sim {

struct SimContact {
    QString number;
    int type = 129; // 145 for an international number ("+..."), else 129
    QString name;
};

} // namespace velmo::sim
