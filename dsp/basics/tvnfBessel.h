#pragma once

/** The modified Bessel function of the first kind and order 0, I0(x), from its power series
    to double precision: the shape of a Kaiser window, I0(beta sqrt(1 - r²)) / I0(beta). */
inline double tvnfBesselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 500; ++k)
    {
        const double h = x / (2.0 * k);
        term *= h * h;
        sum += term;
        if (term < 1e-21 * sum)
            break;
    }
    return sum;
}
