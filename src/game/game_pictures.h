// The pictures of the maze game, drawn here rather than loaded: the player's
// three mouth frames, two pictures for each of the three monsters and the
// fruit. Each is kCellSize square on a transparent background.
#pragma once

#include <QPixmap>

namespace keldo::game {

// Frame 1 has the mouth wide open, 2 half open, 3 shut.
QPixmap playerPicture(int frame);
// Monster 0-2, picture 0 or 1: each monster its own colour and shape, its
// two pictures a step of its feet and a turn of its eyes apart.
QPixmap monsterPicture(int monster, int picture);
QPixmap fruitPicture();

} // namespace keldo::game
