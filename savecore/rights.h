#pragma once
// The rights a screen carries.

// False until set from the rights of the screen's program name.
class ScreenRights
{
public:
    virtual ~ScreenRights() = default;
    bool PravoInsert = false;
    bool PravoDelete = false;
    bool PravoUpdate = false;
};
