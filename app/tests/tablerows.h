// A data table's rows as plain strings, so that tests compare whole tables and a failure
// prints the rows.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "app/datatable.h"

namespace tablerows {

struct Row {
    std::string name, value, label;
    bool operator==(const Row &o) const { return name == o.name && value == o.value && label == o.label; }
};

inline std::ostream &operator<<(std::ostream &out, const Row &r) {
    return out << "{" << r.name << "|" << r.value << "|" << r.label << "}";
}

inline std::vector<Row> RowsOf(const CDataTable &t) {
    std::vector<Row> rows;
    for (int i = 0; i < t.GetRowCount(); ++i)
        rows.push_back({t.m_names[i].str(), t.m_values[i].str(), t.m_labels[i].str()});
    return rows;
}

}  // namespace tablerows
