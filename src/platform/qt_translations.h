#pragma once

class QCoreApplication;

namespace altavan {

// Loads Qt's own Russian texts (the file dialog, the boxes' context menus) into `application`,
// whatever the user's locale, since every window of the program speaks Russian. Returns false
// when they are not installed; Qt's texts then stay English.
bool LoadQtRussianTranslations(QCoreApplication& application);

} // namespace altavan
