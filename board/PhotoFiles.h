#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace korva {

// The file name a stored photo is written under: only the final part of the stored name, with
// both "/" and "\" as separators and any drive prefix dropped, so that nothing is ever written
// outside the photo folder. Throws Error for a name that leaves nothing usable.
QString photoFileName(const QString& stored);

// What keeps photos from being written to the folder, with the fix; empty when they can be.
// A missing folder whose parent can be written is fine: the board reset makes it.
QString photoFolderProblem(const QString& folder);

// Writes the photo's bytes whole to the file, replacing it. Returns the file's path; throws
// Error when it cannot be written.
QString writePhoto(const QString& folder, const QString& storedName, const QByteArray& bytes);

// Loads a picture by its file name's extension alone, without regard to case: bmp, ico, jpg,
// jpeg, emf, wmf, decoded at the size it is shown in a box of the given size (shrunk to fit with
// its aspect kept, never enlarged; an invalid box keeps the picture's own size). Throws Error
// for another extension, damaged or truncated content, content that does not match the
// extension, or a picture that declares an absurd size.
QImage loadPicture(const QString& path, QSize box = QSize());

// The same for a picture's bytes already read; the name gives the extension and the messages.
QImage decodePicture(const QByteArray& bytes, const QString& name, QSize box = QSize());

} // namespace korva
