; Formulas gathered from the mailing list, spring 1997.
; Some of them are old friends in new clothes.

Mandel3(xaxis){   ; from a friend: the same set, other names
  Z=Pixel, K=Pixel:
  Z = Z*Z*Z + K
  |Z|<=4
  }

  PHOENIX (XAXIS) { ; not the usual Phoenix: a cubic variant
  z = pixel, old = 0:
  new = z*z*z - 0.5*z + p1 + p2*old
  old = z, z = new
  |z| <= 4
}

vaskTwist {
  z = pixel:
  z = z^p1 + fn1(z)
  |z| < 8
}

$Fold (ORIGIN) { ; fold both axes, then square
  z = pixel:
  z = abs(real(z)) + flip(abs(imag(z)))
  z = sqr(z) + p1
  |z| <= 4
}

Spider (XAXIS) {
  z = c = pixel:
  z = sqr(z) + c
  c = c/2 + z
  |z| <= 4
}

Newton4 (XYAXIS) { z=pixel, r=1: z3=z*z*z, z4=z3*z,\
  z=(3*z4+r)/(4*z3), .004<=|z4-r| }

comment { The next one came without a name on the list; named here. }
BarnsleyTree (XAXIS) {
  z = pixel:
  IF (real(z) >= 0)
    z = (z - 1) * p1
  ELSE
    z = (z + 1) * p1
  ENDIF
  |z| <= 4
}
