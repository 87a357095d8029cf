// Motion vector coding: candidates, vector components against their base, the per-frame
// vector-model update and the vector cost tables.
#pragma once
#include "codecs/vp6/Vp6Encoder.h"

void Vp6ResetVectorModels(Vp6Encoder* e);
int Vp6FindVectorCandidates(Vp6Encoder* e, int row, int col, int reference);
Vp6Vector Vp6VectorBase(const Vp6Encoder* e, int reference);
void Vp6WriteVectorComponent(Vp6Encoder* e, Vp6BoolCoder* coder, int component, int value, int base);
void Vp6WriteVector(Vp6Encoder* e, Vp6BoolCoder* coder, int x, int y, int mode);
void Vp6WriteVectorModels(Vp6Encoder* e);
void Vp6WriteVectorModelsResilient(Vp6Encoder* e);
void Vp6BuildVectorCostTable(Vp6Encoder* e);
