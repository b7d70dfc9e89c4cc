#pragma once

#include "Models/Timestamp.h"

#include <QString>

namespace ovix {

// The short "last used" label of a history line, in Brazilian Portuguese.
namespace HistoryTimeFormat {

// "agora" under a minute (dates after `now` included); then minutes, hours,
// "ontem", days, weeks, months and years before `now`, abbreviated
// ("há 5 min", "há 3 h", "há 2 sem."), with the named forms for one
// ("semana passada", "mês passado", "ano passado").
QString relative(Timestamp date, Timestamp now);

} // namespace HistoryTimeFormat

} // namespace ovix
