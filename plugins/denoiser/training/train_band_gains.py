#!/usr/bin/python3
"""Trains the de-noiser's learned band gain model and exports its weights.

The model (BandGainNetwork in plugins/denoiser/dsp): the frame's 24 log10 band
powers, normalised, a dense tanh layer of 32, one layer of 48 gated recurrent
units, and a dense sigmoid layer giving 24 band gains and the talker's
activity. The data comes from `denoiser_training_data` (see README.md here):
per frame the features and the targets (ideal band gains, -1 where there is
no target, and the activity flag).

Writes plugins/denoiser/dsp/generated/BandGainNetworkTrained.cpp (the weights and the
recipe that made them) and tests/denoiser/generated/BandGainNetworkReference.h (a few
frames of input and of this script's output, which the C++ inference must
reproduce). CPU only, one thread, seeded (torch and NumPy); rerunning with the
same data and seed is expected to give the same weights (not yet checked twice).

    nice -n 10 /usr/bin/python3 train_band_gains.py --train train.bin --valid valid.bin --epochs 30
"""

import argparse
import os
import struct
import sys
import time

import numpy as np
import torch

BANDS = 24
FEATURES = BANDS
DENSE = 32
RECURRENT = 48
OUTPUTS = BANDS + 1
CHUNK = 400  # frames per training sequence (1.6 s at a 4 ms hop)

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))


def read_sequences(path):
    data = open(path, "rb").read()
    if data[:4] != b"HSTD":
        sys.exit(f"{path}: not a training data file")
    version, features, targets = struct.unpack("<3I", data[4:16])
    if version != 1 or features != FEATURES or targets != OUTPUTS:
        sys.exit(f"{path}: version {version}, {features} features, {targets} targets; expected 1, {FEATURES}, {OUTPUTS}")
    offset = 16
    sequences = []
    while offset < len(data):
        (frames,) = struct.unpack("<I", data[offset:offset + 4])
        offset += 4
        count = frames * (features + targets)
        if offset + 4 * count > len(data):
            sys.exit(f"{path}: truncated")
        sequences.append(np.frombuffer(data, dtype="<f4", count=count, offset=offset).reshape(frames, -1))
        offset += 4 * count
    return sequences


def chunks(sequences):
    """Cuts every sequence into CHUNK-frame pieces (the last one dropped if short)."""
    out = []
    for s in sequences:
        for start in range(0, len(s) - CHUNK + 1, CHUNK):
            out.append(s[start:start + CHUNK])
    return torch.from_numpy(np.stack(out).astype(np.float32))


class BandGainModel(torch.nn.Module):
    def __init__(self, mean, scale):
        super().__init__()
        self.register_buffer("mean", torch.tensor(mean, dtype=torch.float32))
        self.register_buffer("scale", torch.tensor(scale, dtype=torch.float32))
        self.dense = torch.nn.Linear(FEATURES, DENSE)
        self.gru = torch.nn.GRU(DENSE, RECURRENT, batch_first=True)
        self.output = torch.nn.Linear(RECURRENT, OUTPUTS)

    def forward(self, features, state=None):
        x = torch.tanh(self.dense((features - self.mean) * self.scale))
        y, state = self.gru(x, state)
        return torch.sigmoid(self.output(y)), state


def loss_of(model, batch):
    features = batch[:, :, :FEATURES]
    gains = batch[:, :, FEATURES:FEATURES + BANDS]
    activity = batch[:, :, -1]
    out, _ = model(features)
    mask = (gains >= 0).float()
    target = gains.clamp(min=0)
    # Errors on the square root weigh the small gains of noise-only bands;
    # the plain error keeps the speech bands' level.
    root = (out[:, :, :BANDS].clamp(min=1e-6).sqrt() - target.sqrt()) ** 2
    plain = (out[:, :, :BANDS] - target) ** 2
    band_loss = ((root + 0.5 * plain) * mask).sum() / mask.sum().clamp(min=1)
    activity_loss = torch.nn.functional.binary_cross_entropy(out[:, :, -1].clamp(1e-6, 1 - 1e-6), activity)
    return band_loss + 0.2 * activity_loss, band_loss, activity_loss


def c_array(values):
    flat = np.asarray(values, dtype=np.float32).reshape(-1)
    lines = []
    for start in range(0, len(flat), 8):
        lines.append("        " + ", ".join(f"{float(v):.9g}f" for v in flat[start:start + 8]) + ",")
    return "{{\n" + "\n".join(lines) + "\n    }}"


def export(model, recipe, reference_in, reference_out):
    state = {k: v.detach().numpy() for k, v in model.state_dict().items()}
    fields = [
        ("inputMean", state["mean"]),
        ("inputScale", state["scale"]),
        ("denseWeights", state["dense.weight"]),
        ("denseBias", state["dense.bias"]),
        ("inputWeights", state["gru.weight_ih_l0"]),
        ("recurrentWeights", state["gru.weight_hh_l0"]),
        ("inputBias", state["gru.bias_ih_l0"]),
        ("recurrentBias", state["gru.bias_hh_l0"]),
        ("outputWeights", state["output.weight"]),
        ("outputBias", state["output.bias"]),
    ]
    body = ",\n".join(f"    // {name}\n    {c_array(values)}" for name, values in fields)
    recipe_lines = "\n".join("// " + line for line in recipe)
    weights = (
        "// Generated by plugins/denoiser/training/train_band_gains.py: do not edit.\n"
        f"{recipe_lines}\n"
        '#include "BandGainNetworkWeights.h"\n\n'
        "namespace headset::denoiser {\n\n"
        f"const BandGainNetworkWeights kTrainedBandGainWeights = {{\n{body}}};\n\n"
        "} // namespace headset::denoiser\n"
    )
    with open(os.path.join(ROOT, "plugins/denoiser/dsp/generated/BandGainNetworkTrained.cpp"), "w") as f:
        f.write(weights)
    frames = len(reference_in)
    reference = (
        "// Generated by plugins/denoiser/training/train_band_gains.py: do not edit.\n"
        "// Consecutive frames of a validation sequence from a zero state: the\n"
        "// features and what the trained model gave for them in training.\n"
        "#pragma once\n\n"
        "namespace band_gain_reference {\n\n"
        f"constexpr int kFrames = {frames};\n"
        f"constexpr int kFeatures = {FEATURES};\n"
        f"constexpr int kOutputs = {OUTPUTS};\n\n"
        f"constexpr float kFeatureFrames[kFrames * kFeatures] = {c_array(reference_in)[1:-1]};\n\n"
        f"constexpr float kOutputFrames[kFrames * kOutputs] = {c_array(reference_out)[1:-1]};\n\n"
        "} // namespace band_gain_reference\n"
    )
    with open(os.path.join(ROOT, "tests/denoiser/generated/BandGainNetworkReference.h"), "w") as f:
        f.write(reference)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--train", required=True)
    parser.add_argument("--valid", required=True)
    parser.add_argument("--epochs", type=int, default=30)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--batch", type=int, default=32)
    parser.add_argument("--rate", type=float, default=3e-3)
    parser.add_argument("--data-recipe", default="", help="how the data files were made, for the exported recipe")
    args = parser.parse_args()

    torch.set_num_threads(1)
    torch.manual_seed(args.seed)
    generator = np.random.default_rng(args.seed)

    train = read_sequences(args.train)
    valid = read_sequences(args.valid)
    train_chunks = chunks(train)
    valid_chunks = chunks(valid)
    all_features = np.concatenate([s[:, :FEATURES] for s in train])
    mean = all_features.mean(axis=0)
    scale = 1.0 / np.maximum(all_features.std(axis=0), 1e-3)
    print(f"{len(train_chunks)} training chunks, {len(valid_chunks)} validation chunks of {CHUNK} frames", flush=True)

    model = BandGainModel(mean, scale)
    weights = sum(p.numel() for p in model.parameters())
    print(f"{weights} weights", flush=True)
    optimiser = torch.optim.Adam(model.parameters(), lr=args.rate)
    schedule = torch.optim.lr_scheduler.CosineAnnealingLR(optimiser, T_max=args.epochs)
    best = None
    for epoch in range(args.epochs):
        started = time.time()
        model.train()
        order = generator.permutation(len(train_chunks))
        total = 0.0
        for start in range(0, len(order), args.batch):
            batch = train_chunks[order[start:start + args.batch]]
            loss, _, _ = loss_of(model, batch)
            optimiser.zero_grad()
            loss.backward()
            torch.nn.utils.clip_grad_norm_(model.parameters(), 1.0)
            optimiser.step()
            total += loss.item() * len(batch)
        schedule.step()
        model.eval()
        with torch.no_grad():
            loss, band, activity = loss_of(model, valid_chunks)
        print(f"epoch {epoch + 1}: train {total / len(train_chunks):.4f}, valid {loss.item():.4f} "
              f"(bands {band.item():.4f}, activity {activity.item():.4f}), {time.time() - started:.0f} s", flush=True)
        if best is None or loss.item() < best[0]:
            best = (loss.item(), epoch + 1, {k: v.clone() for k, v in model.state_dict().items()})

    model.load_state_dict(best[2])
    model.eval()
    reference_in = valid[0][200:216, :FEATURES].copy()
    with torch.no_grad():
        reference_out, _ = model(torch.from_numpy(reference_in).unsqueeze(0))
    recipe = [
        f"Recipe: train_band_gains.py --epochs {args.epochs} --seed {args.seed} --batch {args.batch} --rate {args.rate}",
        f"Data: {args.data_recipe or 'see plugins/denoiser/training/README.md'}",
        f"{len(train_chunks)} chunks of {CHUNK} frames; best validation loss {best[0]:.4f} after epoch {best[1]}; "
        f"{weights} weights; torch {torch.__version__}.",
    ]
    export(model, recipe, reference_in, reference_out.squeeze(0).numpy())
    print("\n".join(recipe))


if __name__ == "__main__":
    main()
