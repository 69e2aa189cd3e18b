// What a document shows, block by block, for comparing two readings of one text: each
// block's text, block and character formats, the number of a list item, whether it stands
// in a table, and the format of each run of text. (Object indexes are left out: two
// documents number their lists and tables on their own.)
#pragma once

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <string>
#include <vector>

inline std::vector<std::string> ShownBlocks(const QTextDocument& doc) {
    const auto properties = [](QTextFormat format) {
        format.setObjectIndex(-1);
        std::string s;
        for (const auto& [key, value] : format.properties().asKeyValueRange())
            s += std::to_string(key) + "=" + value.toString().toStdString() + ";";
        return s;
    };
    std::vector<std::string> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        std::string line =
            b.text().toStdString() + " | " + properties(b.blockFormat()) + " | " + properties(b.charFormat());
        if (b.textList()) line += " | item " + b.textList()->itemText(b).toStdString();
        if (QTextCursor(b).currentTable()) line += " | in table";
        for (auto it = b.begin(); !it.atEnd(); ++it)
            line += " | " + it.fragment().text().toStdString() + ":" + properties(it.fragment().charFormat());
        out.push_back(line);
    }
    return out;
}
