#include "PageRecords.h"

#include "BoxProtocol.h"

namespace centre::settings {

void PageRecords::Load(KeyGroup group, BoxAccess& box) {
    switch (group) {
    case KeyGroup::Info:
        info.Load(box);
        break;
    case KeyGroup::VideoOutput:
        video.LoadSettingsPage(box, box::kModelTolvik);
        break;
    case KeyGroup::VideoPicture:
        video.LoadPicturePage(box);
        break;
    case KeyGroup::Genlock:
        genlockModeLock = genlock.Load(box).modeLock;
        typedDelays.reset();
        break;
    case KeyGroup::Audio:
        audio.Load(box);
        break;
    case KeyGroup::Picture:
        picture.Load(box);
        movedPicture = {};
        break;
    case KeyGroup::System:
        system.Load(box);
        break;
    }
}

void PageRecords::ForgetEdits() {
    typedDelays.reset();
    movedPicture = {};
}

} // namespace centre::settings
