// The program's icon from the built-in resources.
#include "qt/program_icon.h"

#include <QPixmap>
#include <QString>

namespace orn::qt {

QIcon ProgramIcon() {
  QPixmap image(QStringLiteral(":/orn62xx/orn62xx-utility.png"));
  return image.isNull() ? QIcon() : QIcon(image);
}

}  // namespace orn::qt
