#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace korva {

// The file name a stored photo is written under: only the final part of the stored name, with
// both "/" and "\" as separators and any drive prefix dropped, so that nothing is ever written
// outside the photo folder. Throws Error for a name that leaves nothing usable.
QString photoFileName(const QString& stored);

// Writes the photo's bytes whole to the file, replacing it. Returns the file's path; throws
// Error when it cannot be written.
QString writePhoto(const QString& folder, const QString& storedName, const QByteArray& bytes);

// Loads a picture by its file name's extension alone, without regard to case: bmp, ico, jpg,
// jpeg, emf, wmf. Throws Error for another extension, damaged content, or content that does not
// match the extension.
QImage loadPicture(const QString& path);

} // namespace korva
