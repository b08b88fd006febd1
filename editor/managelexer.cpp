#include "editor/managelexer.h"

#include <Qsci/qscilexer.h>

void ManageLexer::setStyles(QsciLexer*& lexer, const QMap<QString, StyleUnit>& styles)
{
    for (auto it = styles.cbegin(); it != styles.cend(); ++it) {
        lexer->setFont(it->getFont(), it->getNumber());
        lexer->setColor(it->getColor(), it->getNumber());
    }
}
